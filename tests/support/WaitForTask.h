#pragma once
// The name some tests use for corvinta::test::await (TestSupport.h).
#include "TestSupport.h"

namespace corvinta::test {

template <typename T> T waitForTask(QCoro::Task<T> task)
{
    return await(std::move(task));
}

} // namespace corvinta::test
