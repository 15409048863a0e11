#pragma once

// The frame around a run of a working window: while it lasts the window takes no input and
// NOWDOING shows the file in hand; its end is told in the run's own texts.

#include <QString>
#include <functional>
#include <optional>

#include "common/run.h"
#include "ui/window.h"

// The texts and ways in which the runs differ.
struct RunTexts {
    const char *caption; // of NOWDOING
    const char *done;    // every row done; no message when null
    const char *doneTitle;
    const char *stopped;   // after the stop request, titled "INFOMATION"
    const char *aborted;   // after the same-name answer "中止"
    const char *abandoned; // after the system's text, or a changed file's name
    bool byPath;           // files shown by their full paths, else by their names
    bool actsOnStop;       // CANCELFLAG goes back to 0 once a stop has ended the run
};

// Runs the plan that steps make inside window's frame. The steps are the command's own before
// the first file; they give no plan when they ended the run with a message of their own.
// sameName puts a file of the same name, by its destination path, to the user.
// False when the window's lists are to stay as they are: a path that could not be reached, or
// a plan too large for the memory left.
bool runFramed(ui::Window &window, const RunTexts &texts,
               const std::function<std::optional<run::Plan>()> &steps,
               const std::function<run::Answer(const QString &path)> &sameName = {});
