#include "../../tools/render/PlotStyle.h"

#include <gtest/gtest.h>

// However long the input, the waveform's time axis is labelled at most twelve times, in steps a reader counts in;
// the demo's ten seconds keep their one-second step.
TEST (PlotStyle, TheTimeAxisIsLabelledAtMostTwelveTimes)
{
    const std::pair<double, double> cases[] { { 1.0, 0.1 },      { 2.0, 0.2 },        { 10.6, 1.0 },       { 40.0, 5.0 },
                                              { 1800.0, 300.0 }, { 36000.0, 3600.0 }, { 100000.0, 10800.0 } };
    for (const auto& [seconds, step] : cases)
        EXPECT_EQ (plot::timeStep (seconds), step) << seconds << " s";
}
