#pragma once
// GStreamer errors as the graph's errors: the framework's own text with a DirectShow-style code.

#include <gst/gst.h>

#include <cstdint>

#include "platform/Errors.h"

namespace efir {

constexpr uint32_t kFileNotFound = 0x80070002;       // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr uint32_t kAccessDenied = 0x80070005;       // E_ACCESSDENIED
constexpr uint32_t kInvalidName = 0x8007007B;        // HRESULT_FROM_WIN32(ERROR_INVALID_NAME)
constexpr uint32_t kInvalidFileFormat = 0x8004022F;  // VFW_E_INVALID_FILE_FORMAT
constexpr uint32_t kUnsupportedStream = 0x80040265;  // VFW_E_UNSUPPORTED_STREAM
constexpr uint32_t kTimeout = 0x8004022E;            // VFW_E_TIMEOUT
constexpr uint32_t kFail = 0x80004005;               // E_FAIL

// The code for a GStreamer error:
//   resource NOT_FOUND                         file not found
//   resource OPEN_READ, READ                   access denied (an unreadable file, a folder)
//   core MISSING_PLUGIN, stream CODEC_NOT_FOUND  unsupported stream (nothing can decode it)
//   any other stream error                     invalid file format (not media, cut, corrupt)
//   anything else                              E_FAIL
uint32_t hresultFor(const GError& error);

EDirectShowException graphError(const GError& error);

}  // namespace efir
