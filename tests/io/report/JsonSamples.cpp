// Prints JSON documents for check_json.sh to read with Python's strict parser, one per line
// (a document has no line break of its own): the export of hand-built results, including
// non-finite and huge numbers, and one small object per hostile text quoted by jsonString.
#include "io/report/JsonExport.h"

#include "analysis/core/JsonString.h"

#include "SampleResults.h"

#include <iostream>

int main()
{
    auto huge = test::fullResult();
    huge.bpm = 1e300;
    huge.duration = -1e12;

    for (const auto& result : {lyr::AnalysisResult{}, test::fullResult(), test::nonFiniteResult(), huge})
        std::cout << lyr::toJson (result) << "\n";
    for (const auto& text : test::hostileTexts())
        std::cout << "{\"text\":" << lyr::jsonString (text) << "}\n";
    return std::cout ? 0 : 1;
}
