// Eight lines 30 rows apart at column 10; glyphs are 48 rows tall, so neighbouring
// lines overlap and add.
#include "effects2d/greetings.h"

#include "core/memory.h"
#include "display/display.h"
#include "effects2d/content2d.h"
#include "effects2d/filters.h"
#include "effects2d/font.h"
#include "effects2d/image_store.h"
#include "effects2d/texts.h"

void BuildGreetingsImage() {
    FillBytes(Content2D.GreetingsImage, 0, kCanvasBytes);
    for (int32_t line = 0; line < kGreetingLineCount; ++line)
        DrawString(GreetingLines[line], Content2D.GreetingsImage, 256, 10, -30 + 30 * line, kCanvasWidth);
    BoxBlurRows(2, Content2D.GreetingsImage, Content2D.Canvas);
    BoxBlurColumns(2, Content2D.Canvas, Content2D.GreetingsImage);
}
