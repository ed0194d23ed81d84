# The breast cosmesis study (Finkelstein and Wolfe, 1985): months to breast
# retraction, known to lie in [left, right]; NA left: before the first
# visit, NA right: not seen by the last. group 1: radiotherapy alone, 0:
# radiotherapy with adjuvant chemotherapy.
breast_cosmesis <- data.frame(
  left = c(
    45, 6, NA, 46, 46, 7, 17, 7, 37, NA, 4, 15, 11, 22, 46, 46, 25, 46, 26,
    46, 27, 36, 46, 36, 37, 40, 17, 46, 11, 38, 5, 37, NA, 18, 24, 36, 5, 19,
    17, 24, 32, 33, 19, 37, 34, 36, 8, NA, 24, 17, 17, 24, 16, 13, 11, 16,
    18, 17, 32, 23, 44, 14, NA, 5, 12, 11, 33, 31, 13, 19, 34, 13, 16, 35,
    15, 11, 22, 10, 30, 13, 10, 8, 4, 11, 14, 4, 34, 30, 18, 16, 35, 21, 11,
    48),
  right = c(
    NA, 10, 7, NA, NA, 16, NA, 14, 44, 8, 11, NA, 15, NA, NA, NA, 37, NA, 40,
    NA, 34, 44, NA, 48, NA, NA, 25, NA, 18, NA, 12, NA, 5, NA, NA, NA, 11,
    35, 25, NA, NA, NA, 26, NA, NA, NA, 12, 22, 31, 27, 23, 30, 24, NA, 13,
    20, 25, 26, NA, NA, 48, 17, 5, 8, 20, NA, 40, NA, 39, 32, NA, NA, 24, NA,
    22, 17, 32, 35, 34, NA, 17, 21, 9, NA, 19, 8, NA, 36, 24, 60, 39, NA, 20,
    NA),
  group = as.integer(c(
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)))
