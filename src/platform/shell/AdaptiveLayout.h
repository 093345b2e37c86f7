#pragma once

class QWidget;

namespace platform {

// Makes a loaded screen layout follow the shape and size of its root widget, as a phone turned
// between portrait and landscape or a window resized on a desktop needs. It reads dynamic
// properties of the layout's widgets:
//
//   landscapeCell  "row,column" or "row,column,rowSpan,columnSpan" on a widget in a grid layout:
//                  its cell while the root is wider than tall (landscape). The cell the document
//                  gives it is its cell otherwise (portrait, which includes a square root).
//                  Rows and columns are below 100, spans at least 1.
//   fitSquare      true on a widget whose parent has no layout: the widget is kept the largest
//                  square that fits in its parent, centred, and no smaller than its minimum or
//                  larger than its maximum size (a parent smaller than the minimum cuts it).
//   cornerRadius   a number from 0 to 0.5 on any named widget: its style sheet corner radius, as
//                  a fraction of its shorter side (0.5 makes a circle of a square widget at any
//                  size). It is added to the widget's own style sheet, which wins over the
//                  sheets of its ancestors.
//
// When some widget has a landscape cell and the root has no minimum size of its own, the root's
// minimum size becomes the smaller of the two arrangements' minimum sizes in each direction, so
// that a window can be resized (or a phone turned) into either shape; a root smaller than the
// arrangement its shape picks cuts the layout.
//
// Values that cannot be read are ignored with one logged line each. The adaptation is owned by
// the root (a child object) and ends with it. Main thread only.
void adaptLayout(QWidget *root);

} // namespace platform
