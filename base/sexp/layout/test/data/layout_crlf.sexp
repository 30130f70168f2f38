(a b)
; comment
(c
  "d
e")
#| block
|#
