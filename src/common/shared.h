#pragma once

// The four values the windows share; every start begins with these.

#include <QString>
#include <QtGlobal>

// Directory that receives the renamed files; "" means the directory the files are in.
inline QString RENAMEDIR;
// 1 once the stop button of the progress window has been pressed.
inline qint16 CANCELFLAG = 0;
// Answer of the same-name question: 1 overwrite this file, 2 overwrite all, 0 stop.
inline qint16 DOUMEIANSWER = 0;
// Whose selection the delete dialog lists: 0 the main window, 1 the file operations window,
// 3 none.
inline qint16 KILLSOURCE = 0;
