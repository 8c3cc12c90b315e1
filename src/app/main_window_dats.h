// The main window's saved project (bx.dats in the data directory): the limit
// controls and the parameter block, written when the chip configuration
// closes with OK and when the window closes, read back at start-up.
#pragma once

namespace bx::app {

class MainWindow;

// Writes the limit check box, the limit text (decimal, empty as 0) and the
// held parameter block. A failed write is logged; the old file stays.
void saveWindowDats(MainWindow& window);

// Start-up, after the chip database is loaded: restores the limit controls
// and, when the block's model is in the database, makes it the chosen model
// with that block. A missing file changes nothing; a damaged or foreign one
// is set aside as bx.dats.bad and changes nothing either.
void loadWindowDats(MainWindow& window);

}  // namespace bx::app
