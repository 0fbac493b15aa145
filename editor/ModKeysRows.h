#pragma once

#include "ModKeysCard.h"

/** The gesture card's content: the knob gestures, the help line's click and the footer. */
ModKeysCard::Rows modKeysRows();
