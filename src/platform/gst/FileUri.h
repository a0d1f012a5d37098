#pragma once
// The file URI that names a path to GStreamer.

#include <string>

namespace efir {

// The path made absolute against the working directory (without resolving "." or "..", which
// could step through a link elsewhere), each byte outside the URI's plain characters
// percent-escaped: no character in a name can change which file is opened. An empty name or one
// holding a NUL byte names no file and raises EDirectShowException.
std::string fileUri(const std::string& path);

}  // namespace efir
