#pragma once
// The name some tests use for corvinta::test::await (TestSupport.h).
#include "TestSupport.h"

namespace corvinta::test {

template <typename T>
T waitForTask(QCoro::Task<T> task, std::source_location where = std::source_location::current())
{
    return await(std::move(task), where);
}

} // namespace corvinta::test
