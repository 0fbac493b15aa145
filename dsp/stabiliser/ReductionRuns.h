#pragma once

namespace k4748dsp
{

// The stabiliser's per-sample work between two follower steps, four samples at a time.
namespace reductionruns
{
/** For each i in [from, to) the own reduction r = previous + ((float) (counter + i) / length) * rise,
    stored in db[i] as -(double) r where r > applyThreshold, else 0. Returns whether any r exceeds it. */
bool ownReductionRun (
    double* db, int from, int to, int counter, float previous, float rise, float length, float applyThreshold) noexcept;

/** out[k] = start + ((float) (firstCount + k) / divisor) * rise for k in [0, n): a step's own
    reduction, the pooled chunk's ramp or the group gain between two of its steps. */
void rampRun (float* out, int n, float start, float rise, int firstCount, float divisor) noexcept;

/** db[k] = -(double) e[k] where e[k] > applyThreshold, else 0. Returns whether any exceeds it. */
bool reductionsToDb (const float* e, double* db, int n, float applyThreshold) noexcept;

/** The largest of start and x[0..n) as a running (a < b ? b : a) finds it, for values that are
    never NaN or -0 (the limiter's reductions), where the order of the comparisons cannot matter. */
float largestOf (const float* x, int n, float start) noexcept;

/** out[i] = largestOf (x + 8 * i, 8, 0.0f) for i in [0, n): the largest reduction of each
    base-rate sample's eight oversampled ones, for the same values largestOf takes. */
void largestOfEachEight (const float* x, float* out, int n) noexcept;
} // namespace reductionruns

} // namespace k4748dsp
