// The two kinds of table: plain (the equal-area envelopes searched by root
// finding on the plan of the dialog's steps) and tight (option --tight).
#pragma once

#include "ground/table_kind.h"

extern const table_kind plain_kind;
extern const table_kind tight_kind;
