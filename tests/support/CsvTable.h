#pragma once

// Reads the reference tables under tests/data (simulator output written by tools/spice):
// comma-separated, one header line.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kgtest
{
/** The cells of every non-empty row after the header of tests/data/<relativePath>; a missing
    file fails the test (and gives no rows). */
inline std::vector<std::vector<std::string>> readCsvRows (const std::string& relativePath)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in (std::string (KG_TEST_DATA_DIR) + "/" + relativePath);
    if (! in)
    {
        ADD_FAILURE() << "cannot read tests/data/" << relativePath;
        return rows;
    }
    std::string line;
    std::getline (in, line); // header
    while (std::getline (in, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::vector<std::string> row;
        std::stringstream ss (line);
        std::string cell;
        while (std::getline (ss, cell, ','))
            row.push_back (cell);
        rows.push_back (std::move (row));
    }
    return rows;
}

/** The same rows, every cell read as a number. */
inline std::vector<std::vector<double>> readNumericCsv (const std::string& relativePath)
{
    std::vector<std::vector<double>> numbers;
    for (const auto& row : readCsvRows (relativePath))
    {
        std::vector<double> values;
        for (const auto& cell : row)
            values.push_back (std::stod (cell));
        numbers.push_back (std::move (values));
    }
    return numbers;
}
} // namespace kgtest
