// The words. Poem lines run along the bottom of the picture, each centred for its
// drawn width with the built-in font; the release line and credits are stacked at
// the left, 400 ms apart. 0xEF draws a double quotation mark.
#include "effects2d/texts.h"

// clang-format off
const TextEntry TimedLines[kTimedLineCount] = {
    // time   row  column style text
    {47000,  240, 150, 0, "\xEFwe left, the city asleep\xEF"},
    {52000,  240, 128, 0, "the streets ran rivers of tin"},
    {57000,  240, 140, 0, "every window, a small sun"},
    {62000,  240,  97, 0, "we chased the hum of the wires"},
    {76000,  240,  89, 0, "down to the harbour's slow lights"},
    {90000,  240, 135, 1, "the dark was never empty,"},
    {95000,  240, 151, 1, "it held a hundred sparks"},
    {100000, 240, 224, 1, "they found us"},
    {105000, 240, 185, 1, "and lit in our hands"},
    {117000, 240, 163, 1, "we carried them uphill,"},
    {122000, 240, 126, 1, "through frost and long wind"},
    {133000, 240, 168, 0, "the last stars thinned"},
    {143000, 240, 149, 0, "the road turned to silver"},
    {153000, 240, 114, 0, "we sat on the stones, waiting"},
    {163000, 240, 129, 0, "the sparks slept one by one"},
    {173000, 240, 125, 0, "and the east began to glow,"},
    {183000, 240,  90, 0, "dawn came, and knew our names"},
    // release line and credits
    {188000,  10,  10, 0, "vellumbra 2026"},
    {188400,  90,  10, 0, "zarvu"},
    {188800, 125,  10, 0, "oplenk"},
    {189200, 155,  10, 0, "tirrow"},
    {189600, 185,  10, 0, "kvel"},
    {190000, 215,  10, 0, "ashbo"},
};
// clang-format on

const char* const GreetingLines[kGreetingLineCount] = {
    "greetings to our loved friends:",
    "vantrel quosmo bildern ashpod nuvik",
    "oxbel mirrun taf spokk yrgo feldwe",
    "glimra tuskvel ombrin quadle vesker",
    "pellow drinkstar lomhaven ezzra tubb",
    "kinrel foz arvel snaptid mub ulmera",
    "horim belka tiptrune osway grimb ade",
    "nebbin skarrow wulf peeva trindlem okk",
};
