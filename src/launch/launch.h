#pragma once

// Opening a document with the program the desktop associates with its extension. An association
// is a command text in which "^" stands for the document ("mousepad ^.txt"); the program started
// is "text before the ^, one blank, the document path". associationValue() reads that text from
// the freedesktop associations; startProgram() starts the result without a shell.

#include <QString>
#include <QStringList>

namespace launch {

// The command text of an extension. Only section "Extensions" (any case) has values; any other
// section, an empty key (blanks are trimmed) or a key without association gives defaultValue.
//
// The key is an extension without the dot, any case ("TXT" as "txt"). Its MIME type comes from
// QMimeDatabase; application/octet-stream counts as none. The application is found as the
// freedesktop.org "MIME Applications Associations" rules say, in $XDG_CONFIG_HOME,
// $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/applications, each with its
// "$desktop-mimeapps.list" files (for $XDG_CURRENT_DESKTOP) before "mimeapps.list":
//  - the first installed [Default Applications] entry in any file wins;
//  - else the first installed association: per directory the [Added Associations] of its
//    mimeapps.list, then the desktop files there whose MimeType= lists the type, minus any
//    [Removed Associations] of the same file or a file before it; a desktop id found in an earlier
//    applications directory hides later files and associations of the same id; the
//    desktop-specific files hold defaults only;
//  - else the same for each parent type of the MIME type, nearest first (octet-stream left out).
// Installed means a desktop file with that id (applications/sub/foo.desktop is
// "sub-foo.desktop", the first directory holding the id wins) with Type=Application, an Exec
// line, no Hidden=true and, when it has TryExec, that program present.
//
// The value is the application's Exec line (string escapes undone) with its first unquoted
// %f, %F, %u or %U replaced by "^." and the trimmed key ("gedit %U", "TXT" -> "gedit ^.TXT"); an
// Exec line without those comes back unchanged, without "^". The value (and defaultValue) is cut
// to size - 1 characters, as a buffer of size characters with its terminator holds it.
QString associationValue(const QString &section, const QString &key, const QString &defaultValue,
                         int size);

// The text before the first "^" of a value, or a null QString when it has none (no association).
QString programText(const QString &value);

// The safe form of starting "programText, one blank, document". Only programText is split, by the
// Exec quoting rules of freedesktop.org desktop entries: blanks separate arguments; double quotes
// keep blanks, with \" \` \$ \\ as escapes; single quotes and a backslash outside quotes are
// accepted as a shell would read them; empty unquoted fields are ignored. Field codes: %% is "%";
// %f %F %u %U %i %c %k and the deprecated %d %D %n %N %v %m are removed (an argument made only of
// them disappears); any other "%x" stays as written. The document follows as one argument, never
// split or interpreted; every text reaches the program as the bytes of the name it came from
// (fs::encodeName), a name that is not UTF-8 included. The program starts detached, in
// workingDirectory (empty: the current one), with no shell in between. A program without "/" is
// looked up in PATH; a relative path with "/" is taken from workingDirectory.
//
// Throws fs::Error:
//   5  (InvalidArgument)  nothing left to start, an unclosed quote, or a text holding U+0000;
//   53 (FileNotFound)     the program is not found;
//   70 (PermissionDenied) the program is found but is a directory or not executable;
//   75 (PathFileAccess)   the start failed for another reason (e.g. a missing workingDirectory).
void startProgram(const QString &programText, const QString &document,
                  const QString &workingDirectory = {});

// The arguments startProgram() makes of programText, by the rules above; nothing is started.
// Throws fs::Error 5 for an unclosed quote.
QStringList splitProgramText(const QString &programText);

// The program text associated with an extension, its command text read into a buffer of 200
// characters; a null QString when there is none.
QString associatedProgram(const QString &key);

// What opening a document came to.
struct Opened {
    enum Status { Started, NoAssociation, Failed };
    Status status = Started;
    int code = 0; // Failed: the program's error code
};
// Opens dir/name, by its real name, with the program associated with key (an extension, looked
// up as associatedProgram() does). Shows nothing.
Opened openDocument(const QString &dir, const QString &name, const QString &key);

} // namespace launch
