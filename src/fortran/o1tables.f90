! Drawing x in [-1, 1[ with the density proportional to exp(H*x - H) from
! the tables of an O1.res result file, in FORTRAN 2008 through the C API
! of the library (iso_c_binding).  Compile this file with the program and
! link the library and the C++ runtime, for instance
!   gfortran -std=f2008 o1tables.f90 my.f90 $(pkg-config --libs o1tables)
!
!   use o1tables
!   type(o1_table) :: table
!   type(o1_rng) :: rng
!   character(len=256) :: message
!   if (o1_load('O1.res', table, message) /= 0) stop trim(message)
!   call o1_rng_seed(rng, 12345_c_int64_t)
!   x = o1_draw(table, 3.5_c_double, rng)
!   status = o1_fill(table, H, x_values, rng)
!   if (status /= O1_OK) print '(a)', o1_strerror(status)
!   call o1_free(table)
!
! A table is immutable and may be shared by threads; each thread has its
! own type(o1_rng).
module o1tables
  use, intrinsic :: iso_c_binding, only: c_ptr, c_funptr, c_null_ptr, c_null_char, c_char, &
       c_double, c_int, c_int64_t, c_size_t, c_associated, c_loc, c_funloc, c_f_pointer
  implicit none
  private

  public :: o1_table, o1_rng, o1_load, o1_free, o1_h_min, o1_h_max, o1_draw, o1_fill, &
       o1_rng_seed, o1_rng_uniform, o1_strerror, o1_version
  public :: c_double, c_int64_t

  ! The statuses of o1_fill, as the C API's enum o1_status names them.
  integer, parameter, public :: O1_OK = 0
  integer, parameter, public :: O1_ERR_DOMAIN = -1   ! an H outside [H0, H_max[, or NaN
  integer, parameter, public :: O1_ERR_SIZE = -2     ! x and H differ in size
  integer, parameter, public :: O1_ERR_NULL = -3     ! the table is not loaded
  integer, parameter, public :: O1_ERR_OVERLAP = -4  ! H and x overlap without being the same array
  integer, parameter, public :: O1_ERR_MEMORY = -5   ! no memory for the work
  integer, parameter, public :: O1_ERR_INTERNAL = -6 ! a fault inside the library

  ! A loaded table (the C API's pointer); null until o1_load succeeds and
  ! after o1_free.
  type :: o1_table
     type(c_ptr) :: handle = c_null_ptr
  end type o1_table

  ! The built-in generator, xoshiro256** (period 2^256 - 1): its four
  ! 64-bit words, as the C API's struct o1_rng holds them (FORTRAN has no
  ! unsigned integers; the bits are the same).
  type, bind(c) :: o1_rng
     integer(c_int64_t) :: s(4) = 0
  end type o1_rng

  interface
     function c_load(path, message, size) bind(c, name='o1_load') result(table)
       import :: c_ptr, c_char, c_size_t
       character(kind=c_char), intent(in) :: path(*)
       character(kind=c_char), intent(out) :: message(*)
       integer(c_size_t), value :: size
       type(c_ptr) :: table
     end function c_load

     subroutine c_free(table) bind(c, name='o1_free')
       import :: c_ptr
       type(c_ptr), value :: table
     end subroutine c_free

     pure function c_h_min(table) bind(c, name='o1_h_min') result(H)
       import :: c_ptr, c_double
       type(c_ptr), value :: table
       real(c_double) :: H
     end function c_h_min

     pure function c_h_max(table) bind(c, name='o1_h_max') result(H)
       import :: c_ptr, c_double
       type(c_ptr), value :: table
       real(c_double) :: H
     end function c_h_max

     function c_draw(table, H, uniform, state) bind(c, name='o1_draw') result(x)
       import :: c_ptr, c_funptr, c_double
       type(c_ptr), value :: table
       real(c_double), value :: H
       type(c_funptr), value :: uniform
       type(c_ptr), value :: state
       real(c_double) :: x
     end function c_draw

     function c_fill(table, n, H, x, uniform, state) bind(c, name='o1_fill') result(status)
       import :: c_ptr, c_funptr, c_double, c_size_t, c_int
       type(c_ptr), value :: table
       integer(c_size_t), value :: n
       real(c_double), intent(in) :: H(*)
       real(c_double), intent(inout) :: x(*)
       type(c_funptr), value :: uniform
       type(c_ptr), value :: state
       integer(c_int) :: status
     end function c_fill

     subroutine c_rng_seed(rng, seed) bind(c, name='o1_rng_seed')
       import :: o1_rng, c_int64_t
       type(o1_rng), intent(inout) :: rng
       integer(c_int64_t), value :: seed
     end subroutine c_rng_seed

     ! Also the o1_uniform passed to o1_draw and o1_fill: the C API knows it
     ! and draws with the generator's words directly.
     function c_rng_uniform(rng) bind(c, name='o1_rng_uniform') result(u)
       import :: c_ptr, c_double
       type(c_ptr), value :: rng
       real(c_double) :: u
     end function c_rng_uniform

     function c_strerror(status) bind(c, name='o1_strerror') result(text)
       import :: c_ptr, c_int
       integer(c_int), value :: status
       type(c_ptr) :: text
     end function c_strerror

     function c_version() bind(c, name='o1_version') result(text)
       import :: c_ptr
       type(c_ptr) :: text
     end function c_version

     function c_strlen(text) bind(c, name='strlen') result(n)
       import :: c_ptr, c_size_t
       type(c_ptr), value :: text
       integer(c_size_t) :: n
     end function c_strlen
  end interface

contains

  ! Loads and checks a result file: 0 on success; 1 with the reason in
  ! message ("path:line: what", blank-padded, cut to its length) on any
  ! fault.  The path's trailing blanks are not part of it, so a blank-padded
  ! character variable may be passed.  A table that is loaded already
  ! should be freed first.
  function o1_load(path, table, message) result(status)
    character(len=*), intent(in) :: path
    type(o1_table), intent(out) :: table
    character(len=*), intent(out) :: message
    integer :: status
    character(kind=c_char) :: text(len(message) + 1)
    integer :: i

    table%handle = c_load(trim(path) // c_null_char, text, int(size(text), c_size_t))
    message = ' '
    do i = 1, len(message)
       if (text(i) == c_null_char) exit
       message(i:i) = text(i)
    end do
    status = 0
    if (.not. c_associated(table%handle)) status = 1
  end function o1_load

  ! Releases a table; it is null afterwards (freeing a null table does nothing).
  subroutine o1_free(table)
    type(o1_table), intent(inout) :: table
    call c_free(table%handle)
    table%handle = c_null_ptr
  end subroutine o1_free

  ! The range of H the table serves: o1_h_min(table) <= H < o1_h_max(table).
  pure function o1_h_min(table) result(H)
    type(o1_table), intent(in) :: table
    real(c_double) :: H
    H = c_h_min(table%handle)
  end function o1_h_min

  pure function o1_h_max(table) result(H)
    type(o1_table), intent(in) :: table
    real(c_double) :: H
    H = c_h_max(table%handle)
  end function o1_h_max

  ! One x at H; NaN (test it with ieee_is_nan) if H is outside the range or
  ! NaN, or the table is not loaded (o1_fill tells these apart).
  function o1_draw(table, H, rng) result(x)
    type(o1_table), intent(in) :: table
    real(c_double), intent(in) :: H
    type(o1_rng), intent(inout), target :: rng
    real(c_double) :: x
    x = c_draw(table%handle, H, c_funloc(c_rng_uniform), c_loc(rng))
  end function o1_draw

  ! One x(i) at every H(i): O1_OK when all are drawn; otherwise x is
  ! untouched and the status says why: O1_ERR_SIZE (x and H differ in
  ! size), O1_ERR_NULL (the table is not loaded), O1_ERR_OVERLAP (x and H
  ! share memory without being the same array), O1_ERR_DOMAIN (some H
  ! outside the range), O1_ERR_MEMORY.  o1_strerror(status) says it in words.
  function o1_fill(table, H, x, rng) result(status)
    type(o1_table), intent(in) :: table
    real(c_double), intent(in) :: H(:)
    real(c_double), intent(inout) :: x(:)
    type(o1_rng), intent(inout), target :: rng
    integer :: status

    if (size(x) /= size(H)) then
       status = O1_ERR_SIZE
       return
    end if
    status = int(c_fill(table%handle, int(size(H), c_size_t), H, x, c_funloc(c_rng_uniform), c_loc(rng)))
  end function o1_fill

  ! Seeds the generator: its four words from splitmix64 started at seed.
  subroutine o1_rng_seed(rng, seed)
    type(o1_rng), intent(out) :: rng
    integer(c_int64_t), intent(in) :: seed
    call c_rng_seed(rng, seed)
  end subroutine o1_rng_seed

  ! The generator's next uniform double in [0, 1).
  function o1_rng_uniform(rng) result(u)
    type(o1_rng), intent(inout), target :: rng
    real(c_double) :: u
    u = c_rng_uniform(c_loc(rng))
  end function o1_rng_uniform

  ! What a status of o1_fill means, in words ("unknown status" for a value
  ! that is none).
  function o1_strerror(status) result(text)
    integer, intent(in) :: status
    character(len=:), allocatable :: text
    text = from_c(c_strerror(int(status, c_int)))
  end function o1_strerror

  ! The version of the library linked, "major.minor.patch".
  function o1_version() result(text)
    character(len=:), allocatable :: text
    text = from_c(c_version())
  end function o1_version

  ! A null-terminated C string (one of the library's static strings).
  function from_c(p) result(text)
    type(c_ptr), intent(in) :: p
    character(len=:), allocatable :: text
    character(kind=c_char), pointer :: chars(:)
    integer :: i, n

    n = int(c_strlen(p))
    call c_f_pointer(p, chars, [n])
    allocate(character(len=n) :: text)
    do i = 1, n
       text(i:i) = chars(i)
    end do
  end function from_c

end module o1tables
