/*
 * Sorts an error by domain before code, because GStreamer's code numbers repeat from one domain to
 * the next, and pairs the result with the error's text in an exception.
 */
#include "platform/gst/ErrorCodes.h"

namespace efir {

uint32_t hresultFor(const GError& error) {
    if (error.domain == GST_RESOURCE_ERROR) {
        if (error.code == GST_RESOURCE_ERROR_NOT_FOUND) return kFileNotFound;
        if (error.code == GST_RESOURCE_ERROR_OPEN_READ || error.code == GST_RESOURCE_ERROR_READ)
            return kAccessDenied;
        return kFail;
    }
    if (error.domain == GST_CORE_ERROR)
        return error.code == GST_CORE_ERROR_MISSING_PLUGIN ? kUnsupportedStream : kFail;
    if (error.domain == GST_STREAM_ERROR)
        return error.code == GST_STREAM_ERROR_CODEC_NOT_FOUND ? kUnsupportedStream
                                                              : kInvalidFileFormat;
    return kFail;
}

// A missing message becomes an empty text, since no string may be built from a null pointer.
EDirectShowException graphError(const GError& error) {
    return EDirectShowException(error.message ? error.message : "", hresultFor(error));
}

}  // namespace efir
