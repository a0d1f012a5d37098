/*
 * Moves the border between a combo box's edit field and its arrow by narrowing_ pixels and leaves
 * other controls and parts where the base style puts them.
 */
#include "ui/ComboArrowStyle.h"

#include <QStyleOption>

namespace efir {

QRect ComboArrowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl subControl, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control != CC_ComboBox) return rect;
    const bool leftToRight = option->direction != Qt::RightToLeft;
    // Left to right with a narrowing of 6, an arrow from x 37 to 54 becomes 43 to 54, and the
    // field's right edge goes from 36 to 42, so the two still meet.
    if (subControl == SC_ComboBoxArrow) {
        if (leftToRight)
            rect.setLeft(rect.left() + narrowing_);
        else
            rect.setRight(rect.right() - narrowing_);
    } else if (subControl == SC_ComboBoxEditField) {
        if (leftToRight)
            rect.setRight(rect.right() + narrowing_);
        else
            rect.setLeft(rect.left() - narrowing_);
    }
    return rect;
}

}  // namespace efir
