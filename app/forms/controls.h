// Control arrays: member i of the array Name on a form is the child object
// named "Name_i" (Command3d1(11) is Command3d1_11). Every lookup of an array
// member goes through these helpers.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <map>
#include <string_view>

namespace quillan::forms {

inline QString memberName(std::string_view array, int index) {
  return QString::fromLatin1(array.data(), static_cast<qsizetype>(array.size())) + QLatin1Char('_') +
         QString::number(index);
}

// Member index of the array, or null when the form has no such member.
template <class T = QObject>
T* control(const QObject* form, std::string_view array, int index) {
  return form ? form->findChild<T*>(memberName(array, index)) : nullptr;
}

// Every member of the array on the form, by index.
template <class T = QObject>
std::map<int, T*> controlArray(const QObject* form, std::string_view array) {
  std::map<int, T*> members;
  if (!form) return members;
  const QString prefix = QString::fromLatin1(array.data(), static_cast<qsizetype>(array.size())) + QLatin1Char('_');
  for (T* child : form->findChildren<T*>()) {
    const QString name = child->objectName();
    if (!name.startsWith(prefix)) continue;
    bool ok = false;
    int index = name.mid(prefix.size()).toInt(&ok);
    if (ok) members[index] = child;
  }
  return members;
}

// The index of an array member from its object name, -1 when it is none.
inline int memberIndex(const QObject* member, std::string_view array) {
  if (!member) return -1;
  const QString prefix = QString::fromLatin1(array.data(), static_cast<qsizetype>(array.size())) + QLatin1Char('_');
  const QString name = member->objectName();
  if (!name.startsWith(prefix)) return -1;
  bool ok = false;
  int index = name.mid(prefix.size()).toInt(&ok);
  return ok ? index : -1;
}

// A bitmap resource of the program (101: the splash and About picture),
// drawn at size; a null pixmap when there is no such resource.
QPixmap bitmapResource(int id, const QSize& size);

// Makes the forms' pictures available (the resources live in a static
// library and must be registered once before a form is built).
void initFormResources();

}  // namespace quillan::forms
