#pragma once

#include <QLineEdit>

namespace platform {

// A one-line text field whose return key type (the label an on-screen keyboard shows on its
// return key) can be chosen. The dialog that holds it (AlertController) makes Return choose its
// preferred action.
class TextField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setReturnKeyType(Qt::EnterKeyType type) { m_returnKeyType = type; }
    Qt::EnterKeyType returnKeyType() const { return m_returnKeyType; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    Qt::EnterKeyType m_returnKeyType = Qt::EnterKeyDefault;
};

} // namespace platform
