#pragma once
// Marks a text the logic hands to the windows as one the user reads: it stays the text itself
// here, and the windows look it up in the language chosen with
// QCoreApplication::translate(context, text). lupdate takes it for QT_TRANSLATE_NOOP
// (scripts/check-translations), so the text lands in translations/efir_en.ts.
#define EFIR_TEXT(context, text) text
