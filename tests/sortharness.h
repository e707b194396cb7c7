#ifndef SORTBENCH_SORTHARNESS_H
#define SORTBENCH_SORTHARNESS_H

// What the tests that run a real sort share: a working directory whose
// hooks are reset after each test, the key histogram that proves no key
// was lost, a hook at the end of a sort's first stage, a sort run in a
// child process, and the pumps seen while something runs.
#include <cstdint>
#include <functional>
#include <ostream>
#include <sys/resource.h>
#include <vector>

#include "jobs/sortjob.h"
#include "keyfiles/keyfile.h"
#include "testfiles.h"

// A working directory for tests that steer a sort through its hooks: the
// pump's observer, the stage observer and a stop request never outlive
// the test that set them.
class SortHarnessTest : public WorkingDirectoryTest
{
protected:
    void TearDown() override;

    // Runs the method on aKey (written to input.bin), expects it to finish,
    // and returns the figures it reports.
    SortStatistics::Figures sortWith(SortJob::Method method, const std::vector<int16_t>& aKey, uint32_t uMemorySize,
                                     uint32_t uBufferSize);
};

// The 65 536-bucket histogram of every key: equal histograms, no key lost.
KeyFile::Histogram histogramOf(const std::vector<int16_t>& aKey);

// The end of a sort's first stage (its initial runs, or its first
// partition step) runs the action once: a point every sort passes,
// whatever the clock says, unlike a pump, which waits for its period.
class AtFirstStageEnd
{
public:
    explicit AtFirstStageEnd(std::function<void()> action);
    ~AtFirstStageEnd();
    AtFirstStageEnd(const AtFirstStageEnd&) = delete;
    AtFirstStageEnd& operator=(const AtFirstStageEnd&) = delete;
};

// Makes the file look untouched for a while, so that a change made during
// the sort moves its modification time whatever the clock's granularity.
void ageFile(const char* sFileName);

// How a sort run in a child process ended.
struct ChildOutcome
{
    SortJob::Outcome::Status status;
    int iError;
};

// A sort in a child process, so that the file-size limit set for it stays
// there; the child ignores SIGXFSZ as every program of the workbench does.
ChildOutcome sortInChild(SortJob::Method method, const char* sFileName, uint32_t uKeyQuantity, rlim_t uFileSizeLimit,
                         uint32_t uMemorySize = 400);

// Pumps seen while the action runs, with an application object in place
// so that the pump has events to process.
uint64_t pumpsDuring(const std::function<void()>& action);

namespace SortJob
{
// Failing cases name their method.
void PrintTo(Method method, std::ostream* out);
}

#endif
