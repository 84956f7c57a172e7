type t
end type
