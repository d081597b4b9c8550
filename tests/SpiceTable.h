#pragma once

// Reads the reference tables that tools/spice/run_spice.py writes to tests/data/spice.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kgtest
{
/** Rows of numbers of a CSV file with one header line; empty when unreadable. */
inline std::vector<std::vector<double>> readSpiceTable (const std::string& name)
{
    std::vector<std::vector<double>> rows;
    std::ifstream in (std::string (KG_TEST_DATA_DIR) + "/spice/" + name);
    std::string line;
    std::getline (in, line); // header
    while (std::getline (in, line))
    {
        std::vector<double> row;
        std::stringstream ss (line);
        std::string cell;
        while (std::getline (ss, cell, ','))
            row.push_back (std::stod (cell));
        if (! row.empty())
            rows.push_back (row);
    }
    return rows;
}
} // namespace kgtest
