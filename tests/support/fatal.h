// What a call that ends on a fatal condition carries back.
#pragma once

#include "runtime/fatal_error.h"

#include <string>

// The report of the fatal error that `call` throws, as the error stream
// would receive it, or "<no fatal error>" when it returns.
template <class Call> std::string fatal_report_of(Call call)
{
    try {
        call();
    } catch (const fatal_error &e) {
        return fatal_report(e);
    }
    return "<no fatal error>";
}

// The message alone.
template <class Call> std::string fatal_message_of(Call call)
{
    try {
        call();
    } catch (const fatal_error &e) {
        return e.message();
    }
    return "<no fatal error>";
}
