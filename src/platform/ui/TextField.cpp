/*
 * Answers the input method's enter-key query with the chosen type; other queries go to QLineEdit.
 */
#include "platform/ui/TextField.h"

namespace platform {

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnterKeyType)
        return int(m_returnKeyType);
    return QLineEdit::inputMethodQuery(query);
}

} // namespace platform
