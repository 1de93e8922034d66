#pragma once

#include <functional>
#include <string>
#include <vector>

// Each benchmark source registers its sections with a static Bench object;
// the benchmark's main runs them in name order, or only those named on the
// command line.
struct BenchSection
{
    std::string name;
    std::function<void()> run;
};

std::vector<BenchSection>& benchSections();

struct Bench
{
    Bench (std::string name, std::function<void()> run)
    {
        benchSections().push_back ({ std::move (name), std::move (run) });
    }
};
