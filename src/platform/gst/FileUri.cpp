#include "platform/gst/FileUri.h"

#include <glib.h>

#include <filesystem>
#include <memory>

#include "platform/Errors.h"
#include "platform/gst/ErrorCodes.h"

namespace efir {

std::string fileUri(const std::string& path) {
    // The C string the URI is built from would end at a NUL and name another file.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw EDirectShowException("Invalid file name.", kInvalidName);
    const std::string absolute = std::filesystem::absolute(path).native();
    GError* error = nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> uri(
        g_filename_to_uri(absolute.c_str(), nullptr, &error), &g_free);
    if (!uri) {
        const std::string text = error->message;
        g_error_free(error);
        throw EDirectShowException(text, kInvalidName);
    }
    return uri.get();
}

}  // namespace efir
