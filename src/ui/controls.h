#pragma once

// The kinds of control the windows are built from, on Qt widgets: a header for each.

#include "ui/browsing.h"
#include "ui/checkbox.h"
#include "ui/commandbutton.h"
#include "ui/dirlist.h"
#include "ui/drivelist.h"
#include "ui/dropdownlist.h"
#include "ui/elidepath.h"
#include "ui/filelist.h"
#include "ui/frame.h"
#include "ui/label.h"
#include "ui/line.h"
#include "ui/listbox.h"
#include "ui/listview.h"
#include "ui/picture.h"
#include "ui/reading.h"
#include "ui/rowmodel.h"
#include "ui/surface.h"
#include "ui/textbox.h"
#include "ui/toolbarstrip.h"
