/*
 * Pins the exact wording of error messages, both as the exceptions build them and as ErrorReport
 * shows them.
 */
#include <gtest/gtest.h>

#include "platform/ErrorReport.h"
#include "platform/Errors.h"

namespace efir {
namespace {

// The last character decides: a bracket (0x29) sorts before the full stop (0x2E) and gets none,
// the digit 8 (0x38) sorts after it and does. A message already ending in a full stop gets no
// second one, and an empty one stays empty. The Cyrillic word ends in a byte above 0x7F, which
// must not compare as negative.
TEST(ErrorReportText, FullStopOnlyAfterCharactersSortingAfterIt) {
    struct Case {
        std::string message, shown;
    } cases[] = {
        {"Interface not supported", "Interface not supported."},
        {"I/O error 28", "I/O error 28."},
        {"Failed ($80004005).", "Failed ($80004005)."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"Already ends.", "Already ends."},
        {"Значение", "Значение."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorReport::textFor(c.message), c.shown) << c.message;
}

// Codes without a text of their own fall back to the number.
TEST(ErrorMessages, InOutErrorTextsByCode) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{2, "File not found"},
                 {3, "Invalid filename"},
                 {4, "Too many open files"},
                 {5, "File access denied"},
                 {100, "Read beyond end of file"},
                 {101, "Disk full"},
                 {28, "I/O error 28"},
                 {21, "I/O error 21"}};
    for (const auto& c : cases) EXPECT_STREQ(EInOutError(c.code).what(), c.text) << c.code;
}

// The DirectShow text brings its own full stop, which textFor leaves single.
TEST(ErrorMessages, DirectShowAndListErrors) {
    EXPECT_STREQ(EDirectShowException("Unspecified error", 0x80004005).what(),
                 "Unspecified error ($80004005).");
    EXPECT_STREQ(EListError(1).what(), "List index out of bounds (1)");
    EXPECT_STREQ(EInterfaceNotSupported().what(), "Interface not supported");
}

}  // namespace
}  // namespace efir
