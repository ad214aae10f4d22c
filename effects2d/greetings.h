// The greetings rendered once as soft bright letters, later used as a height field.
#pragma once

// Draws the greeting lines into GreetingsImage and blurs them (radius 2, rows then
// columns), using the Canvas as scratch.
void BuildGreetingsImage();
