#pragma once
// The file a recording goes into: made in its folder (and the folder with it when missing),
// under a name no file has yet, so that nothing is ever recorded over.

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace efir {

// The channel's or station's part of a name: ASCII letters, digits, ".", "_" and "-" stay, any
// other character (a UTF-8 sequence counts as one) becomes "_", so the name is safe in every
// file system and shell.
std::string recordingLabel(std::string_view text);

// "efir-YYYY-MM-DD-hhmmss-<label>" for the local time the recording starts.
std::string recordingBaseName(const std::tm& local, std::string_view label);

struct RecordingFile {
    int fd = -1;  // open for writing; the caller owns it
    std::filesystem::path path;
};

// Whether a file being written still has a name: one whose folder was deleted goes on taking
// writes that nobody will ever find. It keeps a descriptor of its own, so the writer may close
// the one it was given whenever it likes.
class FileLinkWatch {
  public:
    explicit FileLinkWatch(int fd);
    ~FileLinkWatch();
    FileLinkWatch(const FileLinkWatch&) = delete;
    FileLinkWatch& operator=(const FileLinkWatch&) = delete;
    // True also when it cannot tell.
    bool linked() const;

  private:
    int fd_;
};

// Makes the folder when missing and creates baseName + extension in it, or baseName-2,
// baseName-3... when that name is taken, with O_CREAT | O_EXCL. Throws Error with a message
// that names the folder or the file and says why.
RecordingFile createRecordingFile(const std::filesystem::path& folder, const std::string& baseName,
                                  std::string_view extension);

}  // namespace efir
