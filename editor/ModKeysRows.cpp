/*
 * Builds the card's content afresh on each call, in the order it is shown: sections from left to
 * right, rows from top to bottom.
 */
#include "ModKeysRows.h"

ModKeysCard::Rows modKeysRows()
{
    using Card = ModKeysCard;

    Card::Rows rows;
    // Each row holds modifiers, mouse, detail and action; the fourth one's gesture reads "Shift
    // Drag on DRIVE".
    rows.sections.push_back ({"Knobs",
                              {
                                  {Card::ctrlAlso, Card::drag, {}, "Fine adjust"},
                                  {0, Card::rightClick, "and drag", "Fine adjust"},
                                  {0, Card::doubleClick, {}, "Back to the default"},
                                  {Card::shift, Card::drag, "on DRIVE", "QUOR TRIM counters it; the level stays"},
                                  {0, Card::click, "on a value under a knob", "Type it"},
                              }});
    rows.sections.push_back ({"Everything else", {{0, Card::click, "on the help line", "Help on or off"}}});
    rows.footer = "Or map a MIDI controller: gear menu, MIDI.";
    return rows;
}
