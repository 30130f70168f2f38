;; Board settings, edited by hand.
(board
  (size 12) ; columns and rows
  #| the old layout:
     (size 10)
     #| nested, with a quoted closer: "|#" |#
  |#
  (teams (red blue)) #;(teams (red blue green))
  #; ; why this is off
  (debug true)
  (limits
    (moves 120)   (time 5.5)))

#|top|# (end)
