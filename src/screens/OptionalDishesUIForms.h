// The optional dishes panel: the assistant's meal recommendation and a button that opens the dish
// page in the host's web view. Here is what the panel keeps: the sentence and the link; the
// buttons and the fades come with the screen's widgets. Main thread only.
#pragma once

#include <string>

#include "screens/UIForms.h"

class OptionalDishesUIForms : public UIForms<OptionalDishesUIForms> {
 public:
  static constexpr const char* FormsName = "OptionalDishesUIForms";

  // Shows and speaks a non-empty content (an empty one leaves the previous sentence), and keeps
  // the link.
  void ShowUI(const std::string& content, const std::string& linkUrl);

  std::string m_Text;
  // The page to open; "" after it has been opened.
  std::string m_linkUrl;
};
