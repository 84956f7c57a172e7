function f()
end function
