#pragma once

// Inside the launch layer: reading desktop files and mimeapps.list.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>

namespace launch {

// Desktop files and mimeapps.list share one key-file format.
using Group = QHash<QString, QString>;    // key -> raw value; the last one wins, as in GLib
using KeyFile = std::map<QString, Group>; // node-based, so a group stays put while others are added

// The groups of the file at path, keys lower-cased when asked; empty when it cannot be read.
KeyFile readKeyFile(const QString &path, bool lowerKeys);
// A string value with its escapes (\s \n \t \r \\) undone; any other backslash stays.
QString unescape(QStringView raw);
// The items of a list value, each unescaped and trimmed; empty ones left out.
QStringList splitList(QStringView raw);
bool isTrue(const QString &value);

} // namespace launch
