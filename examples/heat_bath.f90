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
! The table must serve every H from 0 to 2K.  Exit status 0 when the two
! agree within 3 error bars, 3 when they do not, 1 when the table cannot be
! used and 2 for arguments that are not numbers.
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
  real(c_double), parameter :: two_pi = 6.283185307179586_c_double
  character(len=1024) :: file, arg
  character(len=512) :: why
  type(o1_table) :: table
  type(o1_rng) :: rng
  real(c_double) :: s(3, N), f(3), nf(3), bin_sum(max_bins)
  real(c_double) :: K, H, cosine, e, mean, var, error, exact, apart
  integer :: sweeps, i, sweep, bins, per_bin, first, ios

  K = 2.0_c_double
  sweeps = 200
  file = 'O1.res'
  if (command_argument_count() > 3) then
     write (error_unit, '(a)') 'usage: heat_bath_f90 [O1.res [K [sweeps]]]'
     call finish(2)
  end if
  if (command_argument_count() >= 1) call get_command_argument(1, file)
  if (command_argument_count() >= 2) then
     call get_command_argument(2, arg)
     ios = 1
     if (len_trim(arg) > 0 .and. verify(trim(arg), '0123456789+-.eEdD') == 0) read (arg, *, iostat=ios) K
     if (ios /= 0 .or. .not. ieee_is_finite(K) .or. .not. K > 0) then
        write (error_unit, '(3a)') "heat_bath_f90: K must be a number above 0, not '", trim(arg), "'"
        call finish(2)
     end if
  end if
  if (command_argument_count() >= 3) then
     call get_command_argument(3, arg)
     ios = 1
     if (len_trim(arg) > 0 .and. len_trim(arg) <= 9 .and. verify(trim(arg), '0123456789') == 0) &
          read (arg, *, iostat=ios) sweeps
     if (ios /= 0 .or. sweeps < 5) then
        write (error_unit, '(3a)') "heat_bath_f90: sweeps must be a whole number of at least 5, not '", &
             trim(arg), "'"
        call finish(2)
     end if
  end if

  if (o1_load(trim(file), table, why) /= 0) then
     write (error_unit, '(a)') trim(why)
     call finish(1)
  end if
  if (o1_h_min(table) > 0 .or. .not. 2 * K < o1_h_max(table)) then
     write (error_unit, '(7a)') 'the table serves H in [', text(o1_h_min(table), '(f20.6)'), ', ', &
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
  write (output_unit, '(11a)') 'K=', text(K, '(f12.4)'), ', ', text_int(N), ' spins, ', text_int(sweeps), &
       ' sweeps (', text_int(bins), ' bins of ', text_int(per_bin), '): mean s(i).s(i+1) = ' // &
       text(mean, '(f12.5)') // ' +- ' // text(error, '(f12.5)') // ', exact coth(K) - 1/K = ' // &
       text(exact, '(f12.5)')
  if (apart <= 3) then
     write (output_unit, '(3a)') 'agree: ', text(apart, '(f12.1)'), ' error bars apart'
     call finish(0)
  end if
  write (output_unit, '(3a)') 'DISAGREE: ', text(apart, '(f12.1)'), ' error bars apart'
  call finish(3)

contains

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

  ! Ends the program with the status, its output written out.
  subroutine finish(status)
    integer, intent(in) :: status
    flush (output_unit)
    flush (error_unit)
    call c_exit(int(status, c_int))
  end subroutine finish

end program heat_bath
