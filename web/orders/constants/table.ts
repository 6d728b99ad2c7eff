// Layout figures shared by the order tables and their dialogs.

/** A dialog switched to full screen gives its table the window height less this many pixels. */
export const FULLSCREEN_TABLE_OFFSET = 90
