// The subject of a questionnaire; a questionnaire item carries it as an integer.
#pragma once

enum class WenJuanType {
  nutrition_diet = 0,
  sports_risk = 1,
  mental_health = 2,
  sleep_risk = 3,
  bad_life = 4,
  environment = 5,
  traditional_physique = 6,
};
