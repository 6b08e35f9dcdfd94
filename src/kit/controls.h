// The control kinds, by family; each family's header lists its kinds'
// property and event numbers, and each kind maps its numbers onto its
// methods in one table (in the family's source).
//
//   kit/controls/text.h        Label, EditBox
//   kit/controls/buttons.h     Button, SuperButton, CheckBox, RadioBox
//   kit/controls/lists.h       IconList and the ImageGroup it draws from
//   kit/controls/containers.h  GroupBox, TabControl
//   kit/controls/sliders.h     Slider, ScrollBar, ProgressBar
//   kit/controls/pictures.h    PictureBox, HeldPicture
#pragma once

#include "kit/controls/buttons.h"
#include "kit/controls/containers.h"
#include "kit/controls/lists.h"
#include "kit/controls/pictures.h"
#include "kit/controls/sliders.h"
#include "kit/controls/text.h"
