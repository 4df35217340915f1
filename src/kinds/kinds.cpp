// The kinds of table, each put together from the steps of its room.
#include "kinds/kinds.h"
#include "plain/plain.h"
#include "tight/tight.h"

#include <array>

namespace {

// The largest losses in percent, the highest at which every plan still
// leaves a table whose every H accepts at least one proposal in 1000
// (docs/failures.md gives the plans that go below it).
const double plain_largest_loss = 300.0;
const double tight_largest_loss = 10000.0;

} // namespace

const table_kind plain_kind = {"plain",
                               "the loss at the histograms' own field values",
                               plain_range_steps,
                               plain_planning,
                               plain_bin_count,
                               plain_build_histogram,
                               nullptr,
                               plain_size_estimate,
                               plain_largest_loss};
const table_kind tight_kind = {"tight",
                               "every field value keeps the loss",
                               tight_range_steps,
                               tight_planning,
                               tight_bin_count,
                               tight_build_histogram,
                               tight_histogram_from_record,
                               tight_size_estimate,
                               tight_largest_loss};

namespace {

const std::array<const table_kind *, 2> kinds = {&plain_kind, &tight_kind};

} // namespace

std::span<const table_kind *const> every_kind()
{
    return kinds;
}

const table_kind *kind_named(std::string_view name)
{
    for (const table_kind *kind : kinds)
        if (name == kind->name)
            return kind;
    return nullptr;
}
