! The module o1tables as a FORTRAN program sees it: load failures and
! their messages, a blank-padded path, H outside the range, the statuses
! of o1_fill and their words, and the statistics of o1_fill.  Run
! in a directory holding O1.res (H from 0 to 10) and damaged.res (a copy
! damaged on the line given as the first argument), with the project's
! version as the second; one line per check, status 0 when all pass.  The checks compare reals exactly on purpose (values left
! untouched, the range as the file prints it).
program capi_checks
  use, intrinsic :: iso_fortran_env, only: output_unit
  use, intrinsic :: iso_c_binding, only: c_int
  use, intrinsic :: ieee_arithmetic, only: ieee_is_nan, ieee_value, ieee_quiet_nan
  use o1tables
  implicit none

  interface
     subroutine c_exit(status) bind(c, name='exit')
       import :: c_int
       integer(c_int), value :: status
     end subroutine c_exit
  end interface

  integer, parameter :: draws = 200000
  type(o1_table) :: table, none
  type(o1_rng) :: rng
  character(len=256) :: message
  character(len=11) :: short
  character(len=16) :: line
  character(len=64) :: padded
  character(len=32) :: expected_version
  real(c_double), allocatable :: H(:), x(:)
  real(c_double) :: some(4), kept(4), wide(8), drawn(4)
  integer :: failed, status

  failed = 0
  call get_command_argument(1, line)
  call get_command_argument(2, expected_version)

  ! Load failures: a status, and the message names the file (and the line).
  status = o1_load('missing.res', table, message)
  call check(status /= 0 .and. index(message, 'missing.res: cannot open the file') == 1, &
       'a missing file gives a status and says so', message)
  status = o1_load('damaged.res', table, message)
  call check(status /= 0 .and. index(message, 'damaged.res:' // trim(line) // ': ') == 1, &
       'a damaged line gives a status and path:line: what', message)
  status = o1_load('damaged.res', table, short)
  call check(status /= 0 .and. short == 'damaged.res', 'the message is cut to the length of its variable', short)
  padded = 'O1.res'
  status = o1_load(padded, table, message)
  call check(status == 0, 'a blank-padded path loads the file it names', message)
  call o1_free(table)
  message = 'something long before'
  status = o1_load('O1.res', table, message)
  call check(status == 0 .and. message == ' ', 'the good table loads and the message is blank', message)
  if (status /= 0) call finish()
  call check(o1_h_min(table) == 0 .and. o1_h_max(table) == 10, 'the range is H0 = 0 to H_max = 10', '')
  call check(ieee_is_nan(o1_h_min(none)) .and. ieee_is_nan(o1_h_max(none)), 'a table not loaded has no range', '')

  ! H outside [H0, H_max[: NaN from o1_draw, O1_ERR_DOMAIN from o1_fill with
  ! x untouched.
  call o1_rng_seed(rng, 1_c_int64_t)
  drawn(1) = o1_draw(table, -0.5_c_double, rng)
  drawn(2) = o1_draw(table, 10.0_c_double, rng)
  drawn(3) = o1_draw(table, ieee_value(1.0_c_double, ieee_quiet_nan), rng)
  drawn(4) = o1_draw(none, 1.0_c_double, rng)
  call check(all(ieee_is_nan(drawn)), &
       'o1_draw gives NaN for H below H0, at H_max, NaN, and for a table not loaded', '')
  some = [1, 2, 3, 10]
  kept = 7
  status = o1_fill(table, some, kept, rng)
  call check(status == O1_ERR_DOMAIN .and. all(kept == 7), &
       'o1_fill with the last H at H_max gives O1_ERR_DOMAIN and writes nothing', '')
  some(4) = 9
  status = o1_fill(table, some, kept(1:3), rng)
  call check(status == O1_ERR_SIZE .and. all(kept == 7), &
       'o1_fill with x and H of different sizes gives O1_ERR_SIZE and writes nothing', '')
  status = o1_fill(none, some, kept, rng)
  call check(status == O1_ERR_NULL .and. all(kept == 7), &
       'o1_fill with a table not loaded gives O1_ERR_NULL and writes nothing', '')
  wide = 1
  status = o1_fill(table, wide(1:4), wide(2:5), rng)
  call check(status == O1_ERR_OVERLAP .and. all(wide == 1), &
       'o1_fill with x overlapping H in part gives O1_ERR_OVERLAP and writes nothing', '')
  status = o1_fill(table, some, kept, rng)
  call check(status == O1_OK .and. all(kept /= 7), &
       'o1_fill with every H inside gives O1_OK and writes every x', '')
  wide = 7
  status = o1_fill(table, some, wide(1:8:2), rng)
  call check(status == 0 .and. all(wide(1:8:2) /= 7) .and. all(wide(2:8:2) == 7), &
       'o1_fill writes a strided x and nothing between', '')

  ! Each status in words: the C API's words for the same value.
  call check(o1_strerror(O1_OK) == 'no fault' .and. &
       o1_strerror(O1_ERR_DOMAIN) == 'an H is outside the table''s range [H0, H_max[' .and. &
       o1_strerror(O1_ERR_SIZE) == 'x and H differ in size' .and. &
       o1_strerror(O1_ERR_NULL) == 'a table, uniform, generator state, H or x is NULL' .and. &
       o1_strerror(O1_ERR_OVERLAP) == 'H and x overlap without being the same array' .and. &
       o1_strerror(O1_ERR_MEMORY) == 'not enough memory' .and. &
       o1_strerror(O1_ERR_INTERNAL) == 'a fault inside the library' .and. &
       o1_strerror(1) == 'unknown status', 'each status has the words of its C value', '')
  call check(o1_version() == trim(expected_version), 'the library''s version is the project''s', o1_version())

  ! The statistics of o1_fill.
  allocate (H(draws), x(draws))
  call o1_rng_seed(rng, 2026_c_int64_t)
  call fill_statistics(0.0_c_double, 'o1_fill at H = 0 has the mean 0')
  call fill_statistics(0.5_c_double, 'o1_fill at H = 0.5 has the mean coth(H) - 1/H')
  call fill_statistics(3.0_c_double, 'o1_fill at H = 3 has the mean coth(H) - 1/H')
  call fill_statistics(9.99_c_double, 'o1_fill at H = 9.99 has the mean coth(H) - 1/H')

  call o1_free(table)
  call o1_free(table)
  call finish()

contains

  subroutine check(ok, what, detail)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what, detail
    if (ok) then
       write (output_unit, '(2a)') 'ok - ', what
    else
       write (output_unit, '(4a)') 'FAIL - ', what, ': ', trim(detail)
       failed = failed + 1
    end if
  end subroutine check

  ! o1_fill at one H: every x in [-1, 1[ and the mean within 4 standard
  ! errors of coth(H) - 1/H.
  subroutine fill_statistics(h_value, what)
    real(c_double), intent(in) :: h_value
    character(len=*), intent(in) :: what
    real(c_double) :: mean, exact, variance, se
    character(len=200) :: detail
    H = h_value
    status = o1_fill(table, H, x, rng)
    mean = sum(x) / draws
    if (h_value < 1.0e-3_c_double) then
       exact = h_value / 3
       variance = 1.0_c_double / 3 - h_value**2 / 15
    else
       exact = 1 / tanh(h_value) - 1 / h_value
       variance = 1 / h_value**2 - 1 / sinh(h_value)**2
    end if
    se = sqrt(variance / draws)
    write (detail, '(a,i0,3(a,f10.6))') 'status ', status, ', mean ', mean, ', exact ', exact, ', se ', se
    call check(status == 0 .and. all(x >= -1 .and. x < 1) .and. abs(mean - exact) < 4 * se, what, detail)
  end subroutine fill_statistics

  subroutine finish()
    write (output_unit, '(i0,a)') failed, ' failed'
    flush (output_unit)
    call c_exit(merge(0_c_int, 1_c_int, failed == 0))
  end subroutine finish

end program capi_checks
