! A heat-bath loop over a ring of classical unit spins with the coupling K
! between neighbours, in FORTRAN through the module o1tables.  Each update
! turns spin i towards the local field K (s(i-1) + s(i+1)): the cosine of
! its angle to the field is drawn from exp(H x - H) with
! H = K |s(i-1) + s(i+1)|, so H changes at every draw.  The mean bond energy
! s(i).s(i+1), with its error bar from binning the sweeps, is compared with
! the exact value of the infinite chain, coth(K) - 1/K.
!
!   heat_bath_f90 [O1.res [K [sweeps]]]        (K = 2 and 200 sweeps by default)
!
! It takes the arguments of heat_bath.cpp and heat_bath.c and prints the
! same lines.  K is a number of at least 0.001 and the sweeps a whole number
! from 5 to 100000000; the table must serve every H from 0 to 2K.  Exit
! status 0 when the mean agrees with the exact value within 3 error bars, 3
! when it does not, 1 when the table cannot be used and 2 for a wrong
! command line.
program heat_bath
  use, intrinsic :: iso_fortran_env, only: output_unit, error_unit
  use, intrinsic :: iso_c_binding, only: c_int
  use, intrinsic :: ieee_arithmetic, only: ieee_is_finite
  use o1tables
  implicit none

  interface
     ! The C library's exit, for a status without the text that STOP prints.
     subroutine c_exit(status) bind(c, name='exit')
       import :: c_int
       integer(c_int), value :: status
     end subroutine c_exit
  end interface

  integer, parameter :: N = 1000, max_bins = 20
  character(len=*), parameter :: name = 'heat_bath_f90'
  real(c_double), parameter :: two_pi = 6.283185307179586_c_double
  character(len=:), allocatable :: file, K_word, sweeps_word, word
  character(len=512) :: why
  type(o1_table) :: table
  type(o1_rng) :: rng
  real(c_double) :: s(3, N), f(3), nf(3), bin_sum(max_bins)
  real(c_double) :: K, H, cosine, e, mean, var, error, exact, apart
  integer :: sweeps, i, sweep, bins, per_bin, first, ios, given
  logical :: options_end

  ! The arguments: -h or --help, -- before operands that start with a dash.
  file = 'O1.res'
  K_word = '2'
  sweeps_word = '200'
  given = 0
  options_end = .false.
  do i = 1, command_argument_count()
     word = argument(i)
     if (options_end .or. len(word) < 2 .or. word(1:min(1, len(word))) /= '-') then
        given = given + 1
        if (given == 1) file = word
        if (given == 2) K_word = word
        if (given == 3) sweeps_word = word
     else if (word == '--') then
        options_end = .true.
     else if (word == '-h' .or. word == '--help') then
        call print_help()
        call finish(0)
     else
        call refuse('unknown option ' // word)
     end if
  end do
  if (given > 3) call refuse('too many arguments')
  K = 0
  ios = 1
  if (decimal(K_word)) read (K_word, *, iostat=ios) K
  if (ios /= 0 .or. .not. ieee_is_finite(K) .or. .not. K >= 0.001_c_double) &
       call refuse("K must be a number of at least 0.001, not '" // K_word // "'")
  sweeps = 0
  if (len(sweeps_word) >= 1 .and. len(sweeps_word) <= 9 .and. verify(sweeps_word, '0123456789') == 0) &
       read (sweeps_word, *) sweeps
  if (sweeps < 5 .or. sweeps > 100000000) &
       call refuse("sweeps must be a whole number from 5 to 100000000, not '" // sweeps_word // "'")

  if (o1_load(file, table, why) /= 0) then
     write (error_unit, '(3a)') name, ': ', trim(why)
     call finish(1)
  end if
  if (o1_h_min(table) > 0 .or. .not. 2 * K < o1_h_max(table)) then
     write (error_unit, '(9a)') name, ': ', 'the table serves H in [', text(o1_h_min(table), '(f20.6)'), ', ', &
          text(o1_h_max(table), '(f20.6)'), '[, the ring needs [0, ', text(2 * K, '(f20.6)'), ']'
     call o1_free(table)
     call finish(1)
  end if

  ! The first fifth of the sweeps (at least) brings the ring to
  ! equilibrium; the rest fall into bins of equal numbers of sweeps.
  bins = min(sweeps - sweeps / 5, max_bins)
  per_bin = (sweeps - sweeps / 5) / bins
  first = sweeps - bins * per_bin

  call o1_rng_seed(rng, 2026_c_int64_t)
  s = 0
  s(3, :) = 1
  bin_sum = 0
  do sweep = 0, sweeps - 1
     do i = 1, N
        f = K * (s(:, modulo(i - 2, N) + 1) + s(:, modulo(i, N) + 1))
        H = sqrt(sum(f * f))
        if (H > 0) then
           nf = f / H
        else
           nf = [0.0_c_double, 0.0_c_double, 1.0_c_double]
        end if
        cosine = o1_draw(table, H, rng)
        s(:, i) = around(nf, cosine, two_pi * o1_rng_uniform(rng))
     end do
     if (sweep >= first) then
        e = 0
        do i = 1, N
           e = e + sum(s(:, i) * s(:, modulo(i, N) + 1))
        end do
        bin_sum((sweep - first) / per_bin + 1) = bin_sum((sweep - first) / per_bin + 1) + e / N
     end if
  end do
  call o1_free(table)

  mean = sum(bin_sum(1:bins) / per_bin) / bins
  var = sum((bin_sum(1:bins) / per_bin - mean)**2)
  error = sqrt(var / (bins - 1) / bins)
  exact = 1 / tanh(K) - 1 / K
  apart = abs(mean - exact) / error
  write (output_unit, '(11a)') 'K=', K_word, ', ', text_int(N), ' spins, ', text_int(sweeps), &
       ' sweeps (', text_int(bins), ' bins of ', text_int(per_bin), '): mean s[i].s[i+1] = ' // &
       text(mean, '(f12.5)') // ' +- ' // text(error, '(f12.5)') // ', exact coth(K) - 1/K = ' // &
       text(exact, '(f12.5)')
  if (apart <= 3) then
     write (output_unit, '(3a)') 'agree: ', text(apart, '(f12.1)'), ' error bars apart'
     call finish(0)
  end if
  write (output_unit, '(3a)') 'DISAGREE: ', text(apart, '(f12.1)'), ' error bars apart'
  call finish(3)

contains

  ! Command-line argument i, of any length.
  function argument(i) result(a)
    integer, intent(in) :: i
    character(len=:), allocatable :: a
    integer :: length
    call get_command_argument(i, length=length)
    allocate (character(len=length) :: a)
    if (length > 0) call get_command_argument(i, a)
  end function argument

  ! A decimal number: a sign, digits with a point, an exponent.
  logical function decimal(w)
    character(len=*), intent(in) :: w
    integer :: at, whole, fraction
    at = 1
    fraction = 0
    if (at <= len(w)) then
       if (w(at:at) == '+' .or. w(at:at) == '-') at = at + 1
    end if
    whole = digits_at(w, at)
    if (at <= len(w)) then
       if (w(at:at) == '.') then
          at = at + 1
          fraction = digits_at(w, at)
       end if
    end if
    decimal = .false.
    if (whole + fraction == 0) return
    if (at <= len(w)) then
       if (w(at:at) == 'e' .or. w(at:at) == 'E') then
          at = at + 1
          if (at <= len(w)) then
             if (w(at:at) == '+' .or. w(at:at) == '-') at = at + 1
          end if
          if (digits_at(w, at) == 0) return
       end if
    end if
    decimal = at > len(w)
  end function decimal

  ! The number of digits in w from at on, at moved past them.
  integer function digits_at(w, at)
    character(len=*), intent(in) :: w
    integer, intent(inout) :: at
    digits_at = 0
    do while (at <= len(w))
       if (verify(w(at:at), '0123456789') /= 0) exit
       at = at + 1
       digits_at = digits_at + 1
    end do
  end function digits_at

  subroutine print_help()
    write (output_unit, '(3a)') 'Usage: ', name, ' [O1.res [K [sweeps]]]'
    write (output_unit, '(a)') '', &
         'A heat-bath simulation of a ring of 1000 classical unit spins with the', &
         'coupling K between neighbours, drawing the cosine of each spin''s angle to', &
         'its local field from the tables of O1.res (the file named, O1.res by', &
         'default).  It compares the mean bond energy s[i].s[i+1], with its error', &
         'bar, with the exact value of the infinite chain, coth(K) - 1/K.', &
         '', &
         '  K           the coupling, a number of at least 0.001 (2 by default); the', &
         '              table must serve every H from 0 to 2K', &
         '  sweeps      a whole number from 5 to 100000000 (200 by default); the', &
         '              first fifth brings the ring to equilibrium', &
         '  -h, --help  prints this help and ends', &
         '', &
         'Exit status: 0 when the mean agrees with the exact value within 3 error', &
         'bars, 3 when it does not, 1 when the table cannot be used, 2 for a wrong', &
         'command line.'
  end subroutine print_help

  ! A wrong command line: what is wrong, the usage, status 2.
  subroutine refuse(what)
    character(len=*), intent(in) :: what
    write (error_unit, '(3a)') name, ': ', what
    write (error_unit, '(3a)') 'Usage: ', name, ' [O1.res [K [sweeps]]]'
    write (error_unit, '(3a)') '(', name, ' --help tells more)'
    call finish(2)
  end subroutine refuse

  ! A unit vector at the cosine c to the unit vector n, at the azimuth phi.
  function around(n, c, phi) result(r)
    real(c_double), intent(in) :: n(3), c, phi
    real(c_double) :: r(3), e1(3), e2(3), sn
    ! A unit vector e1 perpendicular to n, and e2 = n x e1.
    if (abs(n(1)) < 0.9_c_double) then
       e1 = [0.0_c_double, -n(3), n(2)]
    else
       e1 = [-n(3), 0.0_c_double, n(1)]
    end if
    e1 = e1 / sqrt(sum(e1 * e1))
    e2 = [n(2) * e1(3) - n(3) * e1(2), n(3) * e1(1) - n(1) * e1(3), n(1) * e1(2) - n(2) * e1(1)]
    sn = sqrt(max(0.0_c_double, 1 - c * c))
    r = c * n + sn * cos(phi) * e1 + sn * sin(phi) * e2
  end function around

  ! A number written with a format, without its leading blanks.
  function text(x, form) result(t)
    real(c_double), intent(in) :: x
    character(len=*), intent(in) :: form
    character(len=:), allocatable :: t
    character(len=40) :: buffer
    write (buffer, form) x
    t = trim(adjustl(buffer))
  end function text

  function text_int(m) result(t)
    integer, intent(in) :: m
    character(len=:), allocatable :: t
    character(len=20) :: buffer
    write (buffer, '(i0)') m
    t = trim(buffer)
  end function text_int

  ! Ends the program with the status, its output written out and its words
  ! freed (exit frees nothing that the program holds).
  subroutine finish(status)
    integer, intent(in) :: status
    if (allocated(file)) deallocate (file)
    if (allocated(K_word)) deallocate (K_word)
    if (allocated(sweeps_word)) deallocate (sweeps_word)
    if (allocated(word)) deallocate (word)
    flush (output_unit)
    flush (error_unit)
    call c_exit(int(status, c_int))
  end subroutine finish

end program heat_bath
