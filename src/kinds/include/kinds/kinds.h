// The kinds of table, by name: plain, the default (the equal-area envelopes
// found by root search, on the plan of the dialog's steps), and tight (every
// field value keeps the loss).
#pragma once

#include "ground/table_kind.h"

#include <span>
#include <string_view>

extern const table_kind plain_kind;
extern const table_kind tight_kind;

// Every kind of table, the default first.
std::span<const table_kind *const> every_kind();

// The kind whose name is `name`, or nullptr.
const table_kind *kind_named(std::string_view name);
