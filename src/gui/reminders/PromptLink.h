#pragma once

class TClickLabel;

/// Makes `label` a clickable navy text of the reminder panels that turns blue under the mouse.
/// One place for the look that every link of the page shares.
void StylePromptLink(TClickLabel *label);
