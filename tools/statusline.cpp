#include "tools/statusline.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "runtime/eventpump.h"
#include "runtime/sortprogress.h"
#include "tools/statustext.h"

namespace Cli
{
namespace Status
{
namespace
{
typedef std::chrono::steady_clock Clock;

const double REDRAW_SECONDS = 0.1;  // a terminal needs no more than ten lines a second

std::string sLabel;  // the method, after the file's name if given
Clock::time_point start;
Clock::time_point lastDraw;
bool isShown = false;
SortProgress::State shown;         // the stage and step drawn last
SortProgress::State lastFinished;  // the stage that ended last, with its figures
bool hasFinished = false;

double secondsSoFar()
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void draw(const std::string& sLine)
{
    // Back to the line's start, the new text, and the rest of the old one erased.
    std::fprintf(stderr, "\r%s\033[K", sLine.c_str());
    std::fflush(stderr);
    isShown = true;
    lastDraw = Clock::now();
}

void onPump()
{
    const SortProgress::State now = SortProgress::current();
    // A new kind of stage shows at once; the quicksort's many short steps
    // wait their turn.
    const bool isNewStage = !isShown || now.stage != shown.stage;
    if (!isNewStage && std::chrono::duration<double>(Clock::now() - lastDraw).count() < REDRAW_SECONDS)
        return;
    shown = now;
    draw(StatusText::line(sLabel.c_str(), now, secondsSoFar(), false));
}

void onStageEnd(const SortProgress::State& finished)
{
    lastFinished = finished;
    hasFinished = true;
}
}

void begin(SortJob::Method method, const std::string& sFile)
{
    // The line must fit a terminal's width to be redrawn in place.
    const size_t MOST_NAME = 24;
    const std::string sName = sFile.size() <= MOST_NAME ? sFile : "..." + sFile.substr(sFile.size() - (MOST_NAME - 3));
    sLabel = sName.empty() ? std::string(SortJob::methodName(method)) : sName + ": " + SortJob::methodName(method);
    start = Clock::now();
    isShown = false;
    hasFinished = false;
    const bool isTerminal = isatty(STDERR_FILENO) != 0;
    EventPump::setObserver(isTerminal ? onPump : nullptr);
    SortProgress::setStageObserver(isTerminal ? onStageEnd : nullptr);
}

void end(bool isSorted)
{
    EventPump::setObserver(nullptr);
    SortProgress::setStageObserver(nullptr);
    if (isSorted && hasFinished)
        draw(StatusText::line(sLabel.c_str(), lastFinished, secondsSoFar(), true));
    hasFinished = false;
    if (isShown)
    {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    isShown = false;
}
}
}
