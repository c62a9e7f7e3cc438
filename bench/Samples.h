#pragma once

// The timings of one figure, printed as min / median / max: the median is
// what the verdicts and ratios compare, the extremes show how far it strays.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

class Samples {
public:
    void add(double value) { values_.push_back(value); }
    bool empty() const { return values_.empty(); }
    std::size_t size() const { return values_.size(); }
    const std::vector<double> &values() const { return values_; }

    double min() const { return empty() ? 0 : *std::min_element(values_.begin(), values_.end()); }
    double max() const { return empty() ? 0 : *std::max_element(values_.begin(), values_.end()); }
    double median() const
    {
        std::vector<double> sorted = values_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        if (n == 0)
            return 0;
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    // "min / median / max" with the given number of decimals.
    std::string spread(int decimals = 2) const
    {
        char text[96];
        std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, min(), decimals, median(), decimals,
                      max());
        return text;
    }

private:
    std::vector<double> values_;
};
