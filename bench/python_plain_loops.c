/* The linear measures as plain C loops over arrays of doubles: the floor that bench/python_bench.py
 * measures the Python package against. The same formulas and passes as the kernels (two passes for
 * the efficiency and r², one for the volume), no checks, no library. */
#include <math.h>

double plain_efficiency(const double* observed, const double* simulated, long steps)
{
    double sum = 0.0;
    for (long i = 0; i < steps; ++i)
        sum += observed[i];
    const double mean = sum / steps;
    double total = 0.0, error = 0.0;
    for (long i = 0; i < steps; ++i) {
        total += (observed[i] - mean) * (observed[i] - mean);
        error += (observed[i] - simulated[i]) * (observed[i] - simulated[i]);
    }
    return 1.0 - error / total;
}

double plain_determination(const double* observed, const double* simulated, long steps)
{
    double so = 0.0, ss = 0.0;
    for (long i = 0; i < steps; ++i) {
        so += observed[i];
        ss += simulated[i];
    }
    const double mo = so / steps, ms = ss / steps;
    double oo = 0.0, sq = 0.0, os = 0.0;
    for (long i = 0; i < steps; ++i) {
        const double dob = observed[i] - mo, dsi = simulated[i] - ms;
        oo += dob * dob;
        sq += dsi * dsi;
        os += dob * dsi;
    }
    const double r = os / (sqrt(oo) * sqrt(sq));
    return r * r;
}

double plain_volume_error(const double* observed, const double* simulated, const double* times, long steps)
{
    double vo = 0.0, vs = 0.0;
    for (long i = 1; i < steps; ++i) {
        const double width = times[i] - times[i - 1];
        vo += width * (observed[i] + observed[i - 1]) / 2.0;
        vs += width * (simulated[i] + simulated[i - 1]) / 2.0;
    }
    return (vo - vs) / vo * 100.0;
}

static double centroid_time(const double* values, const double* times, long steps)
{
    double minimum = values[0];
    for (long i = 1; i < steps; ++i)
        if (values[i] < minimum)
            minimum = values[i];
    double area = 0.0, moment = 0.0;
    for (long i = 1; i < steps; ++i) {
        const double width = times[i] - times[i - 1];
        area += width * (values[i] - minimum);
        moment += (values[i] - minimum) * times[i] * width;
    }
    return moment / area;
}

double plain_centroid_time_error(const double* observed, const double* simulated, const double* times, long steps)
{
    const double simulatedTime = centroid_time(simulated, times, steps);
    const double observedTime = centroid_time(observed, times, steps);
    return (observedTime - simulatedTime) / (observedTime - times[0]) * 100.0;
}
